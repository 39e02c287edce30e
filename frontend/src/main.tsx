import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { StartView } from './StartView';
import { scheduleRevealWindow } from './shell/revealWindow';
import './index.css';

const rootElement = document.getElementById('root');
if (!rootElement) throw new Error('index.html has no element with id "root"');

createRoot(rootElement).render(
  <StrictMode>
    <StartView />
  </StrictMode>,
);

scheduleRevealWindow();
