// The signed-in user's public profile (the hosted table "profiles") and the account counts
// (the hosted procedures my_gravity, my_following and my_stars), through the sign-in client.

import { cloudAuth, getSession, humanAuthError } from './cloudAuth';

export interface Profile {
  id: string;
  handle: string;
  display_name: string | null;
  bio: string | null;
}

export interface AccountStats {
  chartedBy: number;
  galaxies: number;
  stars: number;
}

export const HANDLE_PATTERN = /^[a-z0-9][a-z0-9_-]{1,31}$/;
export const HANDLE_RULE = 'Use 2–32 lowercase letters, digits, - or _ (start with a letter or digit).';

// undefined: not loaded; null: signed in without a profile (or signed out).
let cache: Profile | null | undefined;

export function cachedProfile(): Profile | null | undefined {
  return cache;
}

export function forgetProfile(): void {
  cache = undefined;
}

export async function getProfile(force = false): Promise<Profile | null> {
  if (!force && cache !== undefined) return cache;
  const session = await getSession();
  if (!session) {
    cache = undefined;
    return null;
  }
  try {
    const { data, error } = await cloudAuth()
      .from('profiles')
      .select('id, handle, display_name, bio')
      .eq('id', session.user.id)
      .maybeSingle();
    if (error) return null;
    cache = (data as Profile | null) ?? null;
    return cache;
  } catch {
    return null;
  }
}

export async function claimHandle(handle: string, displayName?: string): Promise<{ error?: string }> {
  const session = await getSession();
  if (!session) return { error: 'Not signed in.' };
  const clean = handle.trim().toLowerCase();
  if (!HANDLE_PATTERN.test(clean)) return { error: HANDLE_RULE };
  try {
    const { error } = await cloudAuth()
      .from('profiles')
      .insert({ id: session.user.id, handle: clean, display_name: displayName?.trim() || null });
    if (error) return { error: error.code === '23505' ? 'Handle taken — try another.' : humanAuthError(error.message) };
  } catch (err) {
    return { error: humanAuthError(err instanceof Error ? err.message : String(err)) };
  }
  forgetProfile();
  return {};
}

export async function updateProfile(
  fields: Partial<Pick<Profile, 'display_name' | 'bio'>>,
): Promise<{ error?: string }> {
  const session = await getSession();
  if (!session) return { error: 'Not signed in.' };
  try {
    const { error } = await cloudAuth().from('profiles').update(fields).eq('id', session.user.id);
    if (error) return { error: humanAuthError(error.message) };
  } catch (err) {
    return { error: humanAuthError(err instanceof Error ? err.message : String(err)) };
  }
  forgetProfile();
  return {};
}

export async function getAccountStats(): Promise<AccountStats | null> {
  try {
    const db = cloudAuth();
    const [gravity, following, stars] = await Promise.all([
      db.rpc('my_gravity'),
      db.rpc('my_following'),
      db.rpc('my_stars'),
    ]);
    if (gravity.error || following.error || stars.error) return null;
    const row = (Array.isArray(gravity.data) ? gravity.data[0] : gravity.data) as { galaxy_charted_by?: number } | null;
    return {
      chartedBy: Number(row?.galaxy_charted_by ?? 0) || 0,
      galaxies: Array.isArray(following.data) ? following.data.length : 0,
      stars: Array.isArray(stars.data) ? stars.data.length : 0,
    };
  } catch {
    return null;
  }
}
