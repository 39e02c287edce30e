// The assistant: providers, context, tool calls and its panel, carried by a built-in plugin
// that is off until enabled. Everything but the plugin record loads when it activates.

import { registerBuiltinPlugin } from '../../core/plugins/builtinPlugins';
import { SPARKLES_SVG } from './icons';

export function installAssistant(): void {
  registerBuiltinPlugin({
    id: 'kova.ai',
    name: 'KOVA AI',
    description: 'Bring-your-own-key AI assistant: web search, document Q&A and section-level edits.',
    defaultEnabled: false,
    badge: 'Beta',
    icon: SPARKLES_SVG,
    async activate(context) {
      const { activateAssistant } = await import('./plugin');
      activateAssistant(context);
    },
  });
}
