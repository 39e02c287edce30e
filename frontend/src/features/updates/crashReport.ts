// The offer to send the previous run's crash: the back end's redacted excerpt
// is shown in full and sent, unchanged and without any account or device
// identifier, only when the user presses Send.

import type { CrashExcerpt } from '../../core/channel/commandTypes';

export interface CrashReportEnvironment {
  detectLastCrash(): Promise<CrashExcerpt | null>;
  offerAllowed(): Promise<boolean>;
  appVersion(): Promise<string>;
  channelId(): Promise<string>;
  platform(): Promise<string>;
  confirm(options: {
    title: string;
    message: string;
    detail: string;
    confirmLabel: string;
    cancelLabel: string;
  }): Promise<boolean>;
  alert(title: string, message: string): Promise<void>;
  /** Posts the JSON body; answers the response status. */
  post(body: string): Promise<number>;
}

// The back end removes full file paths, library links and e-mail addresses; a file name
// standing alone in a message is not recognisable as one, so the sentence does not promise it.
export const OFFER_MESSAGE =
  'Sending the crash details below helps us fix it. Full file paths, library links and emails are already redacted; a bare file name may remain, and no account or identifier is attached. Nothing is sent unless you press Send. (You can stop these offers in Settings › About.)';

const orUnknown = (ask: () => Promise<string>) =>
  ask().then(
    (v) => (typeof v === 'string' ? v : 'unknown'),
    () => 'unknown',
  );

export async function offerCrashReport(env: CrashReportEnvironment): Promise<void> {
  let crash: CrashExcerpt | null;
  try {
    crash = await env.detectLastCrash();
  } catch {
    return;
  }
  if (!crash || !crash.excerpt) return;
  if (!(await env.offerAllowed())) return;
  const [running, channel, platform] = await Promise.all([
    orUnknown(env.appVersion),
    orUnknown(env.channelId),
    orUnknown(env.platform),
  ]);
  const version = crash.crashed_version ?? running;
  const label = version === running ? `Kova MD ${running}` : `Kova MD ${version} (reported by ${running})`;
  const send = await env.confirm({
    title: 'Kova MD crashed last time',
    message: OFFER_MESSAGE,
    detail: `${label} · ${platform} · ${channel}\n\n--- crash excerpt (redacted) ---\n${crash.excerpt}`,
    confirmLabel: 'Send report',
    cancelLabel: 'Not now',
  });
  if (!send) return;
  const report = { kind: 'crash', app_version: version, os: platform, channel, body: crash.excerpt };
  try {
    const status = await env.post(JSON.stringify(report));
    if (status < 200 || status > 299) throw new Error(`HTTP ${status}`);
  } catch (err) {
    const reason = err instanceof Error ? err.message : String(err);
    await env.alert(
      'Couldn’t send the report',
      `Nothing was sent (${reason}). You can send one later from Settings › About › Report a bug.`,
    );
    return;
  }
  await env.alert('Report sent', 'Thank you — this really does help.');
}
