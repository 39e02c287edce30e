// The error a model provider raises for a failure it recognises; its message is shown as it is.

export class ProviderError extends Error {
  readonly status?: number;

  constructor(message: string, status?: number) {
    super(message);
    this.name = 'ProviderError';
    if (status !== undefined) this.status = status;
  }
}

export const isProviderError = (err: unknown): err is ProviderError =>
  err instanceof Error && err.name === 'ProviderError';
