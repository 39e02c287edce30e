// The one in-app question box: callers await appConfirm and get true or
// false. One request is shown at a time; a new one answers the old one false.

export interface ConfirmOptions {
  title: string;
  message: string;
  detail?: string;
  confirmLabel: string;
  cancelLabel?: string;
  danger?: boolean;
  alert?: boolean;
  confirmFirst?: boolean;
  extra?: {
    label: string;
    doneLabel?: string;
    danger?: boolean;
    run(): unknown;
  };
}

export interface PendingConfirm {
  options: ConfirmOptions;
  resolver(value: boolean): void;
}

let pending: PendingConfirm | null = null;
const listeners = new Set<() => void>();

const tell = () => listeners.forEach((listener) => listener());

export const confirmModalController = {
  get: (): PendingConfirm | null => pending,
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
  resolve(value: boolean): void {
    const request = pending;
    pending = null;
    tell();
    request?.resolver(value);
  },
};

export function appConfirm(options: ConfirmOptions): Promise<boolean> {
  if (pending) {
    const earlier = pending;
    pending = null;
    earlier.resolver(false);
  }
  return new Promise<boolean>((resolve) => {
    pending = { options, resolver: resolve };
    tell();
  });
}

export async function appAlert(title: string, message: string, detail?: string): Promise<void> {
  await appConfirm({ title, message, detail, confirmLabel: 'OK', alert: true });
}
