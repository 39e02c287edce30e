import { describe, expect, it, vi } from 'vitest';
import { type CrashReportEnvironment, offerCrashReport } from './crashReport';

function environment(overrides: Partial<CrashReportEnvironment> = {}) {
  const env: CrashReportEnvironment = {
    detectLastCrash: vi.fn(async () => ({ crashed_version: null, excerpt: 'panic: boom' })),
    offerAllowed: vi.fn(async () => true),
    appVersion: vi.fn(async () => '1.4.11'),
    channelId: vi.fn(async () => 'appimage'),
    platform: vi.fn(async () => 'linux'),
    confirm: vi.fn(async () => true),
    alert: vi.fn(async () => {}),
    post: vi.fn(async () => 200),
    ...overrides,
  };
  return env;
}

const sent = (env: CrashReportEnvironment) => JSON.parse(vi.mocked(env.post).mock.calls[0][0]);
const detail = (env: CrashReportEnvironment) => vi.mocked(env.confirm).mock.calls[0][0].detail;

describe('offerCrashReport', () => {
  it('shows the excerpt and sends exactly it, with keys in order, after consent', async () => {
    const env = environment();
    await offerCrashReport(env);
    expect(detail(env)).toBe('Kova MD 1.4.11 · linux · appimage\n\n--- crash excerpt (redacted) ---\npanic: boom');
    expect(Object.keys(sent(env))).toEqual(['kind', 'app_version', 'os', 'channel', 'body']);
    expect(sent(env)).toEqual({
      kind: 'crash',
      app_version: '1.4.11',
      os: 'linux',
      channel: 'appimage',
      body: 'panic: boom',
    });
    expect(env.alert).toHaveBeenCalledWith('Report sent', 'Thank you — this really does help.');
  });

  it.each([
    ['1.4.10', 'Kova MD 1.4.10 (reported by 1.4.11)', '1.4.10'],
    ['', 'Kova MD  (reported by 1.4.11)', ''],
  ])('labels a crash of version %o', async (crashed, label, appVersion) => {
    const env = environment({ detectLastCrash: vi.fn(async () => ({ crashed_version: crashed, excerpt: 'x' })) });
    await offerCrashReport(env);
    expect(detail(env).startsWith(`${label} · `)).toBe(true);
    expect(sent(env).app_version).toBe(appVersion);
  });

  it('puts "unknown" where a fact cannot be had', async () => {
    const env = environment({ platform: vi.fn(async () => Promise.reject(new Error('no'))) });
    await offerCrashReport(env);
    expect(sent(env).os).toBe('unknown');
  });

  it.each([
    ['no crash', { detectLastCrash: vi.fn(async () => null) }],
    ['an empty excerpt', { detectLastCrash: vi.fn(async () => ({ crashed_version: null, excerpt: '' })) }],
    ['a failing detection', { detectLastCrash: vi.fn(async () => Promise.reject(new Error('no log'))) }],
    ['offers switched off', { offerAllowed: vi.fn(async () => false) }],
    ['a declined offer', { confirm: vi.fn(async () => false) }],
  ])('sends nothing for %s', async (_name, overrides) => {
    const env = environment(overrides);
    await offerCrashReport(env);
    expect(env.post).not.toHaveBeenCalled();
    expect(env.alert).not.toHaveBeenCalled();
  });

  it('reports a 500 as not sent', async () => {
    const env = environment({ post: vi.fn(async () => 500) });
    await offerCrashReport(env);
    expect(env.alert).toHaveBeenCalledWith(
      'Couldn’t send the report',
      'Nothing was sent (HTTP 500). You can send one later from Settings › About › Report a bug.',
    );
  });

  it('promises only the redaction the back end does', async () => {
    const env = environment();
    await offerCrashReport(env);
    const message = vi.mocked(env.confirm).mock.calls[0][0].message;
    expect(message).not.toMatch(/document names/);
    expect(message).toMatch(
      /Full file paths, library links and emails are already redacted; a bare file name may remain/,
    );
  });
});
