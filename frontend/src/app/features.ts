// The composition of the front end: the frame's own tab views and every
// feature, installed once before the first render. The order of the features
// is the registration order of their built-in plugins.

import { installAssistant } from '../features/assistant';
import { installAutomation } from '../features/automation';
import { installBook } from '../features/book';
import { installCalendar } from '../features/calendar';
import { installCanvas } from '../features/canvas';
import { installCloud } from '../features/cloud';
import { installCloudAccount } from '../features/cloudAccount';
import { installCloudReading } from '../features/cloudReading';
import { installEditor } from '../features/editor';
import { installHelp } from '../features/help';
import { installLibrary } from '../features/library';
import { installMobile } from '../features/mobile';
import { installPainting } from '../features/painting';
import { installPlugins } from '../features/plugins';
import { installPomodoro } from '../features/pomodoro';
import { installProtection } from '../features/protection';
import { installRecovery } from '../features/recovery';
import { installSync } from '../features/sync';
import { installTessel } from '../features/tessel';
import { installTour } from '../features/tour';
import { installUpdates } from '../features/updates';
import { registerFrameTabViews } from '../frame/tabViews';

let installed = false;

export function installFeatures(): void {
  if (installed) return;
  installed = true;
  registerFrameTabViews();
  installAutomation();
  installEditor();
  installTessel();
  installCanvas();
  installProtection();
  installBook();
  installCalendar();
  installLibrary();
  installPomodoro();
  installAssistant();
  installCloud();
  installCloudAccount();
  installCloudReading();
  installSync();
  installMobile();
  installRecovery();
  installUpdates();
  installPlugins();
  installTour();
  installHelp();
  installPainting();
}
