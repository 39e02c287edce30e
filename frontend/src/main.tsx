import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { StartView } from './StartView';
import { revealWindow, scheduleRevealWindow } from './shell/revealWindow';
import './index.css';

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('index.html has no element with id "root"');

const root = createRoot(rootElement);
flushSync(() =>
  root.render(
    <StrictMode>
      <StartView />
    </StrictMode>,
  ),
);

scheduleRevealWindow();
// A hidden web view runs no animation frames, so there the committed first render is the
// earliest point at which the page is drawn; waiting for the timer would only add latency.
if (document.visibilityState === 'hidden') void revealWindow();
