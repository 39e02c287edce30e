// Editing: the block editor, the format bubble and the source editor, provided
// to the frame through its seam views.

import { provideSeamViews } from '../../core/seams';
import { SourceEditor } from './SourceEditor';

export function installEditor(): void {
  provideSeamViews({ SourceEditor });
}
