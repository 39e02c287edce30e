// The Tessel blocks: expressions, interactive scenes, charts, containers and media, plugged into the renderer through its fence hydrators, block slots and nested-document hook.

import { installContainerBlocks } from './containers/install';
import { installContentBlocks } from './contentBlocks';
import { installTesselScenes } from './install';

export function installTessel(): void {
  installTesselScenes();
  installContainerBlocks();
  installContentBlocks();
}
