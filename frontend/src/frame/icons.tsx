// The lucide icons that registered menu items and view actions name. A name
// not listed here draws nothing; an icon given as SVG text (a plugin's) draws as it is.

import type { ComponentType } from 'react';
import {
  ArrowRightFromLine,
  Bookmark,
  ClipboardCopy,
  Columns2,
  Copy,
  ExternalLink,
  File,
  FilePlus,
  FileText,
  Folder,
  FolderOpen,
  FolderPlus,
  Link,
  ListX,
  Lock,
  LockOpen,
  type LucideProps,
  Pencil,
  Plus,
  Save,
  Shapes,
  Trash2,
  X,
} from 'lucide-react';

const NAMED: Record<string, ComponentType<LucideProps>> = {
  'arrow-right-from-line': ArrowRightFromLine,
  bookmark: Bookmark,
  'clipboard-copy': ClipboardCopy,
  'columns-2': Columns2,
  copy: Copy,
  'external-link': ExternalLink,
  file: File,
  'file-plus': FilePlus,
  'file-text': FileText,
  folder: Folder,
  'folder-open': FolderOpen,
  'folder-plus': FolderPlus,
  link: Link,
  'list-x': ListX,
  lock: Lock,
  'lock-open': LockOpen,
  pencil: Pencil,
  plus: Plus,
  save: Save,
  shapes: Shapes,
  'trash-2': Trash2,
  x: X,
};

export function NamedIcon({ name, size = 15 }: { name?: string; size?: number }) {
  if (!name) return null;
  const Icon = NAMED[name];
  if (Icon) return <Icon size={size} aria-hidden />;
  if (name.trim().startsWith('<'))
    return <span className="kova-svg-icon" aria-hidden dangerouslySetInnerHTML={{ __html: name }} />;
  return null;
}
