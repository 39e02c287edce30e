import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, installFakeShell, type RecordedCall } from '../../test/fakeShell';
import { commandRegistry, type Disposable } from '../../core/registries/registries';
import { escapeLineBreaks, installAgentChannel, runAgentCommandLine, splitPayload } from './agentChannel';

const registered: Disposable[] = [];
beforeEach(() => {
  registered.push(
    commandRegistry.register({ id: 'test.echo', title: 'Echo', run: (a: unknown) => a }),
    commandRegistry.register({ id: 'test.nothing', title: 'Nothing', run: () => undefined }),
    commandRegistry.register({
      id: 'test.throw',
      title: 'Throw',
      run: () => {
        throw new TypeError('bad thing');
      },
    }),
  );
});
afterEach(() => {
  registered.splice(0).forEach((d) => d.dispose());
  vi.useRealTimers();
});

describe('runAgentCommandLine', () => {
  it.each([
    ['test.nothing', 'executed test.nothing'],
    ['test.echo "hi"', 'executed test.echo → "hi"'],
    ['test.echo   {"a":[1]}  ', 'executed test.echo → {"a":[1]}'],
    ['test.throw', 'failed test.throw: TypeError: bad thing'],
  ])('%j answers %j', async (line, reply) => {
    expect(await runAgentCommandLine(line)).toBe(reply);
  });

  it('answers bad args without running the command', async () => {
    const run = vi.fn();
    registered.push(commandRegistry.register({ id: 'test.spy', title: 'Spy', run }));
    expect(await runAgentCommandLine('test.spy {x:1}')).toMatch(/^bad args for test\.spy \(want JSON\): SyntaxError: /);
    expect(run).not.toHaveBeenCalled();
  });

  it('retries an unknown command three times, 500 ms apart, then fails', async () => {
    vi.useFakeTimers();
    const reply = runAgentCommandLine('12');
    await vi.advanceTimersByTimeAsync(1500);
    expect(await reply).toBe('failed 12: Error: Command not found: 12');
  });

  it('runs a command that registers while it retries', async () => {
    vi.useFakeTimers();
    const reply = runAgentCommandLine('test.late');
    await vi.advanceTimersByTimeAsync(600);
    registered.push(commandRegistry.register({ id: 'test.late', title: 'Late', run: () => 7 }));
    await vi.advanceTimersByTimeAsync(500);
    expect(await reply).toBe('executed test.late → 7');
  });
});

describe('the payload and its reply', () => {
  it.each([
    ['12 kova.agent.key {"key":"Escape"}', 12, 'kova.agent.key {"key":"Escape"}'],
    ['  12  ', null, '12'],
    ['7 a\nb', 7, 'a\nb'],
  ])('%j has connection %j', (payload, conn, line) => {
    expect(splitPayload(payload)).toEqual({ conn, line });
  });

  it('escapes every kind of line break', () => {
    expect(escapeLineBreaks('a\r\nb\rc\nd\u2028e\u2029f')).toBe('a\\nb\\nc\\nd\\ne\\nf');
  });

  it('logs every reply, sends it back only with a connection number, and ignores a blank payload', async () => {
    const bridge = installFakeBridge();
    const shell = installFakeShell();
    vi.stubGlobal('window', Object.assign(new EventTarget(), { __kovaAgentMirrorsInstalled: true }));
    installAgentChannel();
    await vi.waitFor(() => expect(shell.calls.some((c) => c.cmd === 'agent_ready')).toBe(true));
    bridge.deliver('agent://command', '   ');
    bridge.deliver('agent://command', '5 test.echo "two\\nlines"');
    bridge.deliver('agent://command', 'test.nothing');
    const sent = (cmd: string) => shell.calls.filter((c: RecordedCall) => c.cmd === cmd).map((c) => c.args);
    await vi.waitFor(() => expect(sent('agent_log')).toHaveLength(2));
    expect(sent('agent_reply')).toEqual([{ conn: 5, msg: 'executed test.echo → "two\\nlines"' }]);
    expect(sent('agent_log').map((a) => a.msg)).toContain('executed test.nothing');
    installAgentChannel();
    expect(bridge.listenerCount()).toBe(1);
    vi.unstubAllGlobals();
  });
});
