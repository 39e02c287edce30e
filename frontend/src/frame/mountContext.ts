// The context every contributed piece is mounted with: the theme on each read
// and a way to follow its changes.

import type { MountContext } from '../core/registries/registries';
import { onThemeChange, readThemeTokens } from '../core/host/hostServices';

export const mountContext: MountContext = {
  get theme() {
    return readThemeTokens();
  },
  onThemeChange,
};
