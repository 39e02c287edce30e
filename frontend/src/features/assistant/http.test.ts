import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { REQUEST_CANCELLED, shellFetch } from './http';

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

function shell(chunks: string[], status = 200, hold = false) {
  const queue = [...chunks];
  return installFakeShell(({ cmd }) => {
    if (cmd === 'plugin:http|fetch') return 7;
    if (cmd === 'plugin:http|fetch_send') return { status, headers: [['Content-Type', 'text/event-stream']], rid: 7 };
    if (cmd === 'plugin:http|fetch_read_body') {
      if (hold) return new Promise(() => {});
      const next = queue.shift();
      return next === undefined ? { data: '', done: true } : { data: b64(next), done: false };
    }
    return null;
  });
}

describe('shellFetch', () => {
  it('sends the method, headers and text body, and streams the body in its pieces', async () => {
    const fake = shell(['data: é', 'tail']);
    const response = await shellFetch('https://x/y', { method: 'POST', headers: { a: '1' }, body: '{"q":"ü"}' });
    expect(fake.calls[0]).toEqual({
      cmd: 'plugin:http|fetch',
      args: { clientConfig: { url: 'https://x/y', method: 'POST', headers: [['a', '1']], data: '{"q":"ü"}' } },
    });
    expect(response.ok).toBe(true);
    expect(response.headers.get('content-type')).toBe('text/event-stream');
    expect(await response.text()).toBe('data: étail');
  });

  it('has no body for 204, and reports a 500 as not ok', async () => {
    shell([], 204);
    expect((await shellFetch('https://x')).body).toBeNull();
    shell(['oops'], 500);
    const failed = await shellFetch('https://x');
    expect(failed.ok).toBe(false);
    expect(await failed.text()).toBe('oops');
  });

  it('fails at once for a fired signal, and cancels in the shell when the signal fires later', async () => {
    const aborted = new AbortController();
    aborted.abort();
    await expect(shellFetch('https://x', { signal: aborted.signal })).rejects.toThrow(REQUEST_CANCELLED);
    const fake = shell([], 200, true);
    const later = new AbortController();
    const response = await shellFetch('https://x', { signal: later.signal });
    const reading = response.text();
    later.abort();
    await expect(reading).rejects.toThrow(REQUEST_CANCELLED);
    expect(fake.calls.some((c) => c.cmd === 'plugin:http|fetch_cancel')).toBe(true);
  });
});
