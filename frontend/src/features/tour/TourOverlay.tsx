// The tour's cards over the window: a centred card on a dimmed backdrop, or a
// frame around the element a step points at with the card beside it. Its keys
// come before every other handler.

import { useEffect, useLayoutEffect, useState } from 'react';
import { startWindowDragFromBackdrop } from '../../core/host/windowControl';
import { isMobile } from '../../core/store/appStore';
import { type Box, CARD_WIDTH, desktopSteps, MOBILE_STEPS, placeCard } from './tourSteps';
import { useTourStore } from './tourStore';
import './tour.css';

const measure = (anchor: string): Box | null => {
  const element = document.querySelector(`[data-tour="${CSS.escape(anchor)}"]`);
  if (!element) return null;
  const r = element.getBoundingClientRect();
  return { top: r.top, left: r.left, width: r.width, height: r.height };
};

const STEPS = isMobile ? MOBILE_STEPS : desktopSteps();

export function TourOverlay() {
  const active = useTourStore((s) => s.active);
  const step = useTourStore((s) => s.step);
  const steps = STEPS;
  const current = active ? steps[step] : undefined;
  const [box, setBox] = useState<Box | null>(null);
  const [size, setSize] = useState({ width: window.innerWidth, height: window.innerHeight });
  const last = step === steps.length - 1;

  useLayoutEffect(() => {
    if (!active) return;
    if (!current) {
      useTourStore.getState().skip();
      return;
    }
    if (!current.anchor) {
      setBox(null);
      return;
    }
    const found = measure(current.anchor);
    if (!found) {
      useTourStore.getState().next();
      return;
    }
    setBox(found);
    setSize({ width: window.innerWidth, height: window.innerHeight });
    const onResize = () => {
      setSize({ width: window.innerWidth, height: window.innerHeight });
      const again = current.anchor && measure(current.anchor);
      if (again) setBox(again);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, [active, current]);

  const advance = () => (last ? useTourStore.getState().skip() : useTourStore.getState().next());

  useEffect(() => {
    if (!active) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Enter' && e.key !== 'ArrowRight' && e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.key === 'Escape') useTourStore.getState().skip();
      else advance();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  if (!current || (current.anchor && !box)) return null;
  const width = isMobile ? Math.min(CARD_WIDTH, size.width - 32) : CARD_WIDTH;
  const cardStyle = box
    ? { ...placeCard(box, size, width), width }
    : { top: '50%', left: '50%', width, transform: 'translate(-50%, -50%)' };
  const onBackdrop = (e: React.MouseEvent) => {
    if (e.target !== e.currentTarget) return;
    if (isMobile) advance();
    else startWindowDragFromBackdrop(e);
  };
  return (
    <div className="kova-tour" data-tour-step={step}>
      {box ? (
        <>
          <div className="kova-tour-catcher" onMouseDown={onBackdrop} />
          <div
            className="kova-tour-frame"
            style={{ top: box.top - 6, left: box.left - 6, width: box.width + 12, height: box.height + 12 }}
          >
            <span className="kova-tour-ring" />
          </div>
        </>
      ) : (
        <div className="kova-tour-backdrop" onMouseDown={onBackdrop} />
      )}
      <div className="kova-tour-card" role="dialog" aria-label={current.title} style={cardStyle}>
        <h3 className="kova-tour-title">{current.title}</h3>
        <p className="kova-tour-body">{current.body}</p>
        <div className="kova-tour-foot">
          <span className="kova-tour-dots" aria-hidden>
            {steps.map((_, i) => (
              <span key={i} className={`kova-tour-dot${i === step ? ' is-current' : ''}`} />
            ))}
          </span>
          {last ? null : (
            <button type="button" className="kova-btn" onClick={() => useTourStore.getState().skip()}>
              Skip
            </button>
          )}
          <button type="button" className="kova-btn kova-btn-primary" onClick={advance}>
            {current.cta ?? 'Next'}
          </button>
        </div>
      </div>
    </div>
  );
}
