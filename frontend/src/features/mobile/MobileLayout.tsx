// The narrow layout's pieces, mounted once by the frame: navigation, sheets,
// pages, the quick switcher and the document chrome. All of them are hidden
// in windows 768 pixels wide or wider.

import type { MobileFrameParts } from '../../core/seams';
import { MobileDocumentChrome } from './DocChrome';
import { MobileNavPill, MobilePages, MobileQuickSwitcher, SheetHost } from './MobileNav';
import { useNarrowLayout } from './narrowLayout';
import './mobile.css';

export function MobileLayout({ frame }: { frame: MobileFrameParts }) {
  const narrow = useNarrowLayout();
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
