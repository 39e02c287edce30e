// The narrow layout's pieces, mounted once by the frame: navigation, sheets,
// pages, the quick switcher, the document chrome and the touch gestures. All of them are hidden
// in windows 768 pixels wide or wider.

import type { MobileFrameParts } from '../../core/seams';
import { MobileDocumentChrome } from './DocChrome';
import { MobileNavPill, MobilePages, MobileQuickSwitcher, SheetHost } from './MobileNav';
import { useNarrowLayout } from './narrowLayout';
import { useTouchGestures } from './touchGestures';
import './mobile.css';

export function MobileLayout({ frame }: { frame: MobileFrameParts }) {
  const narrow = useNarrowLayout();
  useTouchGestures(narrow);
  return (
    <div className="kova-mobile" data-narrow={narrow}>
      <MobilePages frame={frame} />
      <MobileDocumentChrome frame={frame} />
      <MobileNavPill />
      <SheetHost />
      <MobileQuickSwitcher frame={frame} />
    </div>
  );
}
