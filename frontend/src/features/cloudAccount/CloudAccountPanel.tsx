// The settings page "Cloud": signed out, the sign-in card (password, account creation and
// password reset by e-mailed code, outside providers through the browser); signed in, the
// account with its profile, storage, deletion and activity sections.

import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Check, Cloud, Copy, Eye, EyeOff, LogOut, Sparkles, WifiOff } from 'lucide-react';
import { invokePlugin } from '../../core/channel/ipc';
import { CLOUD_BASE, CLOUD_SITE_HOST, OAUTH_PROVIDERS } from '../../core/host/cloudConfig';
import { appAlert, appConfirm } from '../../core/host/confirm';
import { commandRegistry } from '../../core/registries/registries';
import { useAppStore } from '../../core/store/appStore';
import { cloudApi, isCloudError } from './cloudApi';
import {
  confirmSignupCode,
  getSession,
  NETWORK_MSG,
  resendSignupCode,
  sendResetCode,
  signInPassword,
  signOut,
  signUpPassword,
  startOAuth,
  updatePassword,
  verifyResetCode,
} from './cloudAuth';
import { statsLine, storageColour, storagePct } from './accountTexts';
import { GravityCard, GravityFieldCard, MyDocumentsList, SyncStatusRow } from './AccountActivity';
import {
  cachedProfile,
  claimHandle,
  forgetProfile,
  getAccountStats,
  getProfile,
  updateProfile,
  type AccountStats,
  type Profile,
} from './profile';
import './cloudAccount.css';

type View = 'login' | 'signup' | 'signup-confirm' | 'reset' | 'reset-confirm' | 'reset-newpw';

type PanelState =
  | { kind: 'loading' }
  | { kind: 'signedOut' }
  | { kind: 'signedIn'; email: string; profile: Profile | null; stats: AccountStats | null; pct: number | null };

const discoverRefresh = () => window.dispatchEvent(new Event('kova-discover-refresh'));
const openInBrowser = (url: string) => invokePlugin('opener', 'open_url', { url }).catch(() => {});

export function submitOnEnter(e: KeyboardEvent<HTMLElement>): void {
  if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
  const primary = e.currentTarget.querySelector<HTMLButtonElement>('[data-cloud-primary]');
  if (!primary || primary.disabled) return;
  e.preventDefault();
  primary.click();
}

export function PasswordField(props: { value: string; placeholder: string; onChange(value: string): void }) {
  const [shown, setShown] = useState(false);
  return (
    <div className="kova-cloud-password">
      <input
        className="kova-cloud-input"
        type={shown ? 'text' : 'password'}
        placeholder={props.placeholder}
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
      <button
        type="button"
        tabIndex={-1}
        className="kova-link kova-cloud-eye"
        aria-label={shown ? 'Hide password' : 'Show password'}
        title={shown ? 'Hide password' : 'Show password'}
        onClick={() => setShown(!shown)}
      >
        {shown ? <EyeOff size={14} aria-hidden /> : <Eye size={14} aria-hidden />}
      </button>
    </div>
  );
}

export function PrimaryButton(props: {
  label: string;
  busyLabel: string;
  busy: boolean;
  enabled: boolean;
  onClick(): void;
}) {
  return (
    <button
      type="button"
      data-cloud-primary=""
      className="kova-btn kova-btn-primary kova-cloud-primary"
      disabled={!props.enabled || props.busy}
      onClick={props.onClick}
    >
      {props.busy ? props.busyLabel : props.label}
    </button>
  );
}

export function AccountMessage({ text }: { text: string }) {
  if (text === NETWORK_MSG) {
    return (
      <div className="kova-cloud-muted kova-cloud-network">
        <WifiOff size={13} aria-hidden /> {text}
      </div>
    );
  }
  return <div className="kova-cloud-warning">{text}</div>;
}

function Heading() {
  return (
    <h2 className="kova-cloud-heading">
      <Cloud size={18} aria-hidden /> Kova Cloud
    </h2>
  );
}

const hasEmail = (email: string) => email.includes('@');
const cleanCode = (code: string) => code.replace(/\s+/g, '');

function SignInCard({ onSignedIn }: { onSignedIn(): void }) {
  const [view, setView] = useState<View>('login');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const mail = email.trim();

  async function act(run: () => Promise<void>): Promise<void> {
    setBusy(true);
    setError(null);
    try {
      await run();
    } finally {
      setBusy(false);
    }
  }
  const go = (next: View, clear: { code?: boolean; notice?: boolean } = {}) => {
    setView(next);
    setError(null);
    if (clear.code) setCode('');
    if (clear.notice) setNotice(null);
  };

  const emailField = (
    <input
      className="kova-cloud-input"
      type="email"
      placeholder="you@example.com"
      value={email}
      onChange={(e) => setEmail(e.target.value)}
    />
  );
  const codeField = (
    <input
      className="kova-cloud-input"
      inputMode="numeric"
      placeholder="123456"
      value={code}
      onChange={(e) => setCode(cleanCode(e.target.value))}
    />
  );
  const link = (label: string, onClick: () => void) => (
    <button type="button" className="kova-link" onClick={onClick}>
      {label}
    </button>
  );

  let body: ReactNode;
  if (view === 'login') {
    body = (
      <>
        {emailField}
        <PasswordField value={password} placeholder="Password" onChange={setPassword} />
        {notice && <div className="kova-cloud-muted">{notice}</div>}
        <PrimaryButton
          label="Sign in"
          busyLabel="Signing in…"
          busy={busy}
          enabled={hasEmail(email) && password !== ''}
          onClick={() =>
            void act(async () => {
              const result = await signInPassword(mail, password);
              if (!result.error) return onSignedIn();
              if (result.code === 'email_not_confirmed') {
                await resendSignupCode(mail);
                setCode('');
                setNotice('Your email is not verified yet — we sent you a new code.');
                setView('signup-confirm');
              } else setError(result.code === 'invalid_credentials' ? 'Wrong email or password.' : result.error);
            })
          }
        />
        <div className="kova-cloud-links">
          {link('Create account', () => go('signup', { notice: true }))}
          {link('Forgot password?', () => go('reset', { notice: true }))}
        </div>
        {OAUTH_PROVIDERS.length > 0 && (
          <>
            <div className="kova-cloud-divider">or</div>
            {OAUTH_PROVIDERS.map((provider) => (
              <button
                key={provider}
                type="button"
                className="kova-btn kova-cloud-wide"
                disabled={busy}
                onClick={() =>
                  void act(async () => {
                    setNotice(null);
                    const started = await startOAuth(provider);
                    if (started.error || !started.url) {
                      setError(started.error ?? 'Could not start sign-in.');
                      return;
                    }
                    await openInBrowser(started.url);
                    setNotice(
                      'Finish signing in in your browser — this page will update by itself. If the browser says the link has expired, come back and click Sign in again.',
                    );
                  })
                }
              >
                Continue with {provider === 'google' ? 'Google' : 'GitHub'}
              </button>
            ))}
          </>
        )}
      </>
    );
  } else if (view === 'signup') {
    body = (
      <>
        {emailField}
        <PasswordField value={password} placeholder="Choose a password (8+ characters)" onChange={setPassword} />
        <PrimaryButton
          label="Create account"
          busyLabel="Creating…"
          busy={busy}
          enabled={hasEmail(email) && password.length >= 8}
          onClick={() =>
            void act(async () => {
              const result = await signUpPassword(mail, password);
              if (result.code === 'user_already_exists') {
                setError('This email already has an account — sign in, or reset the password.');
              } else if (result.error) setError(result.error);
              else {
                setCode('');
                setNotice(null);
                setView('signup-confirm');
              }
            })
          }
        />
        <div className="kova-cloud-muted">
          By creating an account you agree to the{' '}
          {link('Terms of Service', () => void openInBrowser(`${CLOUD_BASE}/legal/terms`))} and{' '}
          {link('Privacy Policy', () => void openInBrowser(`${CLOUD_BASE}/legal/privacy`))}.
        </div>
        <div className="kova-cloud-links">{link('Back to sign in', () => go('login'))}</div>
      </>
    );
  } else if (view === 'signup-confirm') {
    body = (
      <>
        <div className="kova-cloud-muted">
          {notice ?? (
            <>
              We sent a 6-digit code to <b>{mail}</b> to verify it&apos;s yours.
            </>
          )}
        </div>
        {codeField}
        <PrimaryButton
          label="Verify email"
          busyLabel="Verifying…"
          busy={busy}
          enabled={code.length >= 6}
          onClick={() =>
            void act(async () => {
              const result = await confirmSignupCode(mail, code);
              if (result.error) setError(result.error);
              else onSignedIn();
            })
          }
        />
        <div className="kova-cloud-links">
          {link('Back to sign in', () => go('login', { code: true, notice: true }))}
        </div>
      </>
    );
  } else if (view === 'reset') {
    body = (
      <>
        <div className="kova-cloud-muted">
          We&apos;ll email you a 6-digit code to set a new password. This is also how you set your first password if you
          joined before passwords existed.
        </div>
        {emailField}
        <PrimaryButton
          label="Email me a code"
          busyLabel="Sending…"
          busy={busy}
          enabled={hasEmail(email)}
          onClick={() =>
            void act(async () => {
              const result = await sendResetCode(mail);
              if (result.error) setError(result.error);
              else {
                setCode('');
                setView('reset-confirm');
              }
            })
          }
        />
        <div className="kova-cloud-links">{link('Back to sign in', () => go('login'))}</div>
      </>
    );
  } else if (view === 'reset-confirm') {
    body = (
      <>
        <div className="kova-cloud-muted">
          If an account exists for <b>{mail}</b>, we&apos;ve sent it a 6-digit code.
        </div>
        {codeField}
        <PrimaryButton
          label="Verify code"
          busyLabel="Verifying…"
          busy={busy}
          enabled={code.length >= 6}
          onClick={() =>
            void act(async () => {
              const result = await verifyResetCode(mail, code);
              if (result.error) setError(result.error);
              else {
                setPassword('');
                setView('reset-newpw');
              }
            })
          }
        />
        <div className="kova-cloud-links">{link('Send a new code', () => go('reset', { code: true }))}</div>
      </>
    );
  } else {
    body = (
      <>
        <div className="kova-cloud-muted">Code verified — choose your new password.</div>
        <PasswordField value={password} placeholder="New password (8+ characters)" onChange={setPassword} />
        <PrimaryButton
          label="Set password & sign in"
          busyLabel="Saving…"
          busy={busy}
          enabled={password.length >= 8}
          onClick={() =>
            void act(async () => {
              const result = await updatePassword(password);
              if (result.error) setError(result.error);
              else onSignedIn();
            })
          }
        />
      </>
    );
  }

  const line =
    view === 'signup' || view === 'signup-confirm'
      ? 'Create an account to upload documents, share unlisted links, and publish to Kova Cloud.'
      : view.startsWith('reset')
        ? 'Reset your password — or set your first one.'
        : 'Sign in with your email and password.';
  return (
    <>
      <Heading />
      <p className="kova-cloud-muted">{line}</p>
      <div className="kova-cloud-card" onKeyDown={submitOnEnter}>
        {body}
      </div>
      {error && <AccountMessage text={error} />}
    </>
  );
}

function CreateGalaxyCard({ onDone }: { onDone(): void }) {
  const [handle, setHandle] = useState('');
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="kova-cloud-section" onKeyDown={submitOnEnter}>
      <h3>Create your galaxy</h3>
      <p className="kova-cloud-muted">
        Claim a handle to publish, chart galaxies, and get your own galaxy at {CLOUD_SITE_HOST}/@handle.
      </p>
      <input
        className="kova-cloud-input"
        placeholder="handle (lowercase, 2–32 chars)"
        value={handle}
        onChange={(e) => {
          setHandle(e.target.value);
          setError(null);
        }}
      />
      <input
        className="kova-cloud-input"
        placeholder="Display name (optional)"
        value={name}
        onChange={(e) => setName(e.target.value)}
      />
      <PrimaryButton
        label="Create galaxy"
        busyLabel="Creating…"
        busy={busy}
        enabled={handle.trim() !== ''}
        onClick={() => {
          setBusy(true);
          void claimHandle(handle, name).then((result) => {
            setBusy(false);
            if (result.error) setError(result.error);
            else {
              onDone();
              discoverRefresh();
            }
          });
        }}
      />
      {error && <AccountMessage text={error} />}
    </div>
  );
}

function ProfileCard({
  profile,
  stats,
  onChanged,
}: {
  profile: Profile;
  stats: AccountStats | null;
  onChanged(): void;
}) {
  const address = `${CLOUD_BASE}/@${profile.handle}`;
  const [copied, setCopied] = useState(false);
  const [editing, setEditing] = useState(false);
  const [name, setName] = useState('');
  const [bio, setBio] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  return (
    <div className="kova-cloud-section">
      <div className="kova-cloud-row">
        <div>
          <div className="kova-cloud-title">{profile.display_name || `@${profile.handle}`}</div>
          <button
            type="button"
            className="kova-link"
            title={`Copy ${address}`}
            onClick={() => {
              void invokePlugin('clipboard-manager', 'write_text', { text: address }).catch(() => {});
              setCopied(true);
              setTimeout(() => setCopied(false), 1500);
            }}
          >
            @{profile.handle} {copied ? <Check size={12} aria-hidden /> : <Copy size={12} aria-hidden />}
          </button>
        </div>
        <button
          type="button"
          className="kova-btn"
          onClick={() => {
            useAppStore.getState().setSettingsOpen(false);
            void commandRegistry.execute('kova.discover.openAuthor', { handle: profile.handle }).catch(() => {});
          }}
        >
          <Sparkles size={14} aria-hidden /> Open my galaxy
        </button>
      </div>
      {stats && <div className="kova-cloud-muted">{statsLine(stats)}</div>}
      {!editing ? (
        <div>
          {profile.bio ? <span>{profile.bio}</span> : <i className="kova-cloud-muted">No bio yet.</i>}{' '}
          <button
            type="button"
            className="kova-link"
            onClick={() => {
              setName(profile.display_name ?? '');
              setBio(profile.bio ?? '');
              setEditing(true);
            }}
          >
            Edit
          </button>
        </div>
      ) : (
        <div className="kova-cloud-stack">
          <input
            className="kova-cloud-input"
            placeholder="Display name"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
          <textarea
            className="kova-cloud-input"
            rows={3}
            placeholder="Bio"
            value={bio}
            onChange={(e) => setBio(e.target.value)}
          />
          <div className="kova-cloud-row">
            <button
              type="button"
              className="kova-btn kova-btn-primary"
              disabled={busy}
              onClick={() => {
                setBusy(true);
                void updateProfile({ display_name: name.trim() || null, bio: bio.trim() || null }).then((result) => {
                  setBusy(false);
                  if (result.error) setError(result.error);
                  else {
                    setEditing(false);
                    onChanged();
                    discoverRefresh();
                  }
                });
              }}
            >
              {busy ? 'Saving…' : 'Save'}
            </button>
            <button type="button" className="kova-btn" onClick={() => setEditing(false)}>
              Cancel
            </button>
          </div>
          {error && <AccountMessage text={error} />}
        </div>
      )}
    </div>
  );
}

function AccountDeletionSection() {
  const [scheduled, setScheduled] = useState<string | null | undefined>(undefined);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    let live = true;
    cloudApi.deletionStatus().then(
      (r) => live && setScheduled(r.scheduled_at ?? null),
      () => live && setScheduled(null),
    );
    return () => {
      live = false;
    };
  }, []);
  if (scheduled === undefined) return null;
  if (scheduled) {
    const date = new Date(scheduled).toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
    return (
      <div className="kova-cloud-deletion">
        <b>Account scheduled for deletion</b> on {date}. Your published documents are hidden until then. Everything is
        permanently deleted after that date.
        <div>
          <button
            type="button"
            className="kova-btn"
            disabled={busy}
            onClick={() => {
              setBusy(true);
              cloudApi.cancelDeletion().then(
                () => {
                  setBusy(false);
                  setScheduled(null);
                },
                () => {
                  setBusy(false);
                  void appAlert('Kova Cloud', 'Could not cancel the deletion. Please try again.');
                },
              );
            }}
          >
            {busy ? 'Working…' : 'Cancel deletion'}
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="kova-cloud-divided kova-cloud-right">
      <button
        type="button"
        className="kova-link kova-cloud-small"
        disabled={busy}
        onClick={async () => {
          const yes = await appConfirm({
            title: 'Delete your account?',
            message:
              'This removes your Kova Cloud account: everything you published, your synced library, your @handle (it will not be reusable). Documents on this device are not touched. You have 30 days to change your mind — sign in and choose Cancel deletion; after that, everything is permanently deleted.',
            confirmLabel: 'Delete account',
            danger: true,
          });
          if (!yes) return;
          setBusy(true);
          cloudApi.requestDeletion().then(
            (r) => {
              setBusy(false);
              setScheduled(r.scheduled_at ?? null);
            },
            () => {
              setBusy(false);
              void appAlert('Kova Cloud', 'Could not schedule the deletion. Please try again.');
            },
          );
        }}
      >
        Delete account…
      </button>
    </div>
  );
}

export function CloudAccountPanel() {
  const [state, setState] = useState<PanelState>({ kind: 'loading' });
  const current = useRef(state);
  current.current = state;
  const refreshes = useRef(0);

  const refresh = useCallback(async () => {
    const first = refreshes.current++ === 0;
    const session = await getSession();
    if (!session) {
      forgetProfile();
      setState({ kind: 'signedOut' });
    } else {
      const email = session.user.email ?? '';
      const cached = cachedProfile();
      setState({ kind: 'signedIn', email, profile: cached ?? null, stats: null, pct: null });
      const update = (patch: Partial<Extract<PanelState, { kind: 'signedIn' }>>) =>
        setState((s) => (s.kind === 'signedIn' ? { ...s, ...patch } : s));
      void getProfile(true).then((profile) => {
        if (current.current.kind !== 'signedIn') return;
        if (profile !== null || cachedProfile() === null) update({ profile });
        if (profile) void getAccountStats().then((stats) => stats && update({ stats }));
      });
      cloudApi.quota().then(
        (reply) => update({ pct: storagePct(reply) }),
        (err: unknown) => {
          if (isCloudError(err) && err.status === 401) {
            void signOut().finally(() => {
              forgetProfile();
              setState({ kind: 'signedOut' });
            });
          }
        },
      );
    }
    if (!first) discoverRefresh();
  }, []);

  useEffect(() => {
    void refresh();
    const onAuth = () => void refresh();
    window.addEventListener('kova-cloud-auth-changed', onAuth);
    return () => window.removeEventListener('kova-cloud-auth-changed', onAuth);
  }, [refresh]);

  const signedIn = () => {
    forgetProfile();
    void refresh();
  };

  if (state.kind === 'loading') return <div className="kova-cloud-muted">Checking cloud session…</div>;
  if (state.kind === 'signedOut') return <SignInCard key={refreshes.current} onSignedIn={signedIn} />;
  const { profile, stats, pct } = state;
  return (
    <>
      <Heading />
      <div className="kova-cloud-card">
        <div className="kova-cloud-row">
          <span>{state.email}</span>
          <button
            type="button"
            className="kova-btn"
            onClick={() =>
              void signOut().finally(() => {
                forgetProfile();
                void refresh();
              })
            }
          >
            <LogOut size={14} aria-hidden /> Sign out
          </button>
        </div>
        {profile ? (
          <ProfileCard profile={profile} stats={stats} onChanged={() => void refresh()} />
        ) : (
          <CreateGalaxyCard onDone={() => void refresh()} />
        )}
        {profile && <GravityCard />}
        {profile && <GravityFieldCard />}
        {pct !== null && (
          <div className="kova-cloud-section">
            <div className="kova-cloud-row">
              <span>Storage</span>
              <span>{Math.max(0, 100 - pct)}% left</span>
            </div>
            <div className="kova-cloud-meter">
              <div style={{ width: `${Math.min(100, Math.max(0, pct))}%`, background: storageColour(pct) }} />
            </div>
          </div>
        )}
        {profile && <AccountDeletionSection />}
        {profile && (
          <div className="kova-cloud-divided">
            <SyncStatusRow />
          </div>
        )}
      </div>
      {profile && <MyDocumentsList />}
    </>
  );
}
