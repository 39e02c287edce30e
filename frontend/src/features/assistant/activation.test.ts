import { describe, expect, it } from 'vitest';
import { installFakeShell } from '../../test/fakeShell';
import { createPluginContext } from '../../core/plugins/pluginHost';
import { commandRegistry } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { activateAssistant } from './plugin';

describe('the assistant plugin', () => {
  it('registers its commands in order, and the analysis commands answer in the chat', async () => {
    installFakeShell(({ cmd }) => {
      if (cmd === 'plugin:path|resolve_directory') return '/data';
      if (cmd === 'list_dir') return [];
      if (cmd === 'zeph_persist_load') return JSON.stringify({ docs: [] });
      if (cmd === 'plugin:store|load') return 1;
      if (cmd === 'plugin:store|get') return [null, false];
      return null;
    });
    const ctx = createPluginContext('kova.ai');
    const session = activateAssistant(ctx);
    await session.ready;
    const ids = ctx.commands
      .list()
      .map((c) => c.id)
      .filter((id) => id.startsWith('kova.ai.'));
    expect(ids).toEqual([
      'kova.ai.focus',
      'kova.ai.newChat',
      'kova.ai.listConversations',
      'kova.ai.openConversation',
      'kova.ai.deleteConversation',
      'kova.ai.ask',
      'kova.ai.summarizeDoc',
      'kova.ai.findTensions',
      'kova.ai.suggestTagsLinks',
      'kova.ai.analyzeGraph',
      'kova.ai.listDocs',
      'kova.ai.readDoc',
      'kova.ai.tesselSpec',
      'kova.ai.validateTessel',
      'kova.ai.webSearch',
    ]);

    await commandRegistry.execute('kova.ai.summarizeDoc');
    expect(session.getMessages().at(-1)!.content).toMatch(/^To use KOVA AI, add your Claude \(Anthropic\) API key/);
    expect(useAppStore.getState().activityView).toBe('kova.ai.view');

    session.setConfig({ providerId: 'openai-compat' });
    await commandRegistry.execute('kova.ai.findTensions');
    expect(session.getMessages().at(-1)!.content).toBe(
      'Open a Markdown document first — then I can analyze the one you are reading.',
    );
    await commandRegistry.execute('kova.ai.analyzeGraph');
    expect(session.getMessages().at(-1)!.content).toBe(
      'Your library is empty — index a folder in Zeph first, then I can analyze its structure.',
    );
    await expect(commandRegistry.execute('kova.ai.ask', {})).rejects.toThrow('ask requires {text}');
    await expect(commandRegistry.execute('kova.ai.openConversation', { id: 'nope' })).rejects.toThrow(
      "no conversation 'nope' — see kova.ai.listConversations",
    );
    await expect(commandRegistry.execute('kova.ai.tesselSpec', { topic: 16 })).rejects.toThrow();
    expect(await commandRegistry.execute('kova.ai.webSearch', { query: ' q ' })).toMatch(
      /^No separate search provider/,
    );
    ctx.subscriptions.forEach((d) => d.dispose());
    expect(commandRegistry.has('kova.ai.focus')).toBe(false);
  });
});
