// The window's size and place, the cloud configuration, the stored settings and the launch
// document are asked for before the rest of the application's modules are evaluated, so the shell
// answers while they are.

import { readSettingsAhead } from '../core/channel/kvStore';
import { readLaunchDocument } from '../core/documents/launchDocument';
import { loadCloudConfig } from '../core/host/cloudConfig';
import { restoreWindowSize } from '../core/host/windowControl';

/** Settles once the window is restored to its size and place (the window is shown only after it). */
export const windowPlaced: Promise<void> = restoreWindowSize();
/** Settles once the cloud configuration is read. */
export const configReady: Promise<void> = loadCloudConfig();

readSettingsAhead();
// Its failure is reported where it is opened.
readLaunchDocument().catch(() => {});
