// The assistant: providers, context, tool calls and its panel, carried by a built-in plugin that is off until enabled.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';

export function installAssistant(): void {
  registerBuiltinPlugin({
    id: 'kova.ai',
    name: 'KOVA AI',
    description: 'Bring-your-own-key AI assistant: web search, document Q&A and section-level edits.',
    defaultEnabled: false,
    badge: 'Beta',
    activate() {},
  });
}
