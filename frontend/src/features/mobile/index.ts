// The layout under 768 pixels of window width: navigation, sheets, pages and the document controls.

import { provideSeamViews } from '../../core/seams';
import { MobileLayout } from './MobileLayout';

export function installMobile(): void {
  provideSeamViews({ MobileLayout });
}
