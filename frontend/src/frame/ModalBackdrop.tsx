// The dimmed backdrop of the frame's modal dialogs: a press that turns into a
// window drag moves the window, and a click on it closes the dialog unless it
// ended such a drag.

import type { ReactNode } from 'react';
import { justDraggedWindow, startWindowDragFromBackdrop } from '../core/host/windowControl';

export function ModalBackdrop({
  onClose,
  className,
  children,
}: {
  onClose(): void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <div
      className={`kova-modal-backdrop${className ? ` ${className}` : ''}`}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) startWindowDragFromBackdrop(e);
      }}
      onClick={(e) => {
        if (e.target === e.currentTarget && !justDraggedWindow()) onClose();
      }}
    >
      {children}
    </div>
  );
}
