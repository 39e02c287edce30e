// The cloud service's configuration: addresses and keys of the installation, read once from the
// back end at start-up (the environment may point them at a local or self-hosted service).
// The values are live bindings: read them when needed, never copy them into module constants.

import { invoke } from '../channel/ipc';
import type { CloudConfigValues } from '../channel/commandTypes';

/** Base address of the cloud service: an origin without a trailing "/". */
export let CLOUD_BASE = 'https://cloud.kova.md';
/** Host name of `CLOUD_BASE`, shown in texts and matched in links. */
export let CLOUD_SITE_HOST = 'cloud.kova.md';
/** Base address of the hosted sign-in service. */
export let SUPABASE_URL = 'https://auth.kova.md';
/** The sign-in service's public anonymous key; never shown. */
export let SUPABASE_ANON_KEY = '';
/** The key of signed public reads; never shown. */
export let APP_SIG_KEY = '';
export const DEEP_LINK_CALLBACK = 'kova://auth/callback';
export const OAUTH_PROVIDERS: readonly string[] = Object.freeze(['google', 'github']);

export function applyCloudConfig(values: CloudConfigValues): void {
  CLOUD_BASE = values.baseUrl.replace(/\/$/, '');
  CLOUD_SITE_HOST = new URL(CLOUD_BASE).host;
  SUPABASE_URL = values.authUrl.replace(/\/$/, '');
  SUPABASE_ANON_KEY = values.anonKey;
  APP_SIG_KEY = values.signingKey;
}

/** Reads the configuration from the back end; keeps the built-in defaults when it cannot. */
export async function loadCloudConfig(): Promise<void> {
  try {
    applyCloudConfig(await invoke('cloud_config'));
  } catch (error) {
    console.error('[cloud] the cloud configuration could not be read:', error);
  }
}
