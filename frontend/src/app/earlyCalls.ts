// The window's size and place and the cloud configuration are asked for before the rest of the
// application's modules are evaluated, so the shell answers while they are.

import { loadCloudConfig } from '../core/host/cloudConfig';
import { restoreWindowSize } from '../core/host/windowControl';

/** Settles once the window is restored to its size and place and the cloud configuration is read. */
export const windowAndConfigReady: Promise<unknown> = Promise.all([restoreWindowSize(), loadCloudConfig()]);
