// The Cloud page and the access list as a user meets them, with the sign-in functions and the
// REST client replaced by scripted answers.

import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { CloudError } from './cloudApi';

const auth = vi.hoisted(() => ({
  session: null as null | { user: { id: string; email: string } },
  signInPassword: vi.fn(),
  resendSignupCode: vi.fn(async () => ({})),
  signUpPassword: vi.fn(async () => ({})),
  signOut: vi.fn(async () => {}),
}));
vi.mock('./cloudAuth', () => ({
  NETWORK_MSG: "Can't reach Kova Cloud — check your internet connection.",
  getSession: async () => auth.session,
  signInPassword: auth.signInPassword,
  signUpPassword: auth.signUpPassword,
  resendSignupCode: auth.resendSignupCode,
  signOut: auth.signOut,
  confirmSignupCode: vi.fn(async () => ({})),
  sendResetCode: vi.fn(async () => ({})),
  verifyResetCode: vi.fn(async () => ({})),
  updatePassword: vi.fn(async () => ({})),
  startOAuth: vi.fn(async () => ({})),
}));
const api = vi.hoisted(() => ({
  quota: vi.fn(),
  deletionStatus: vi.fn(async () => ({ scheduled_at: null })),
  listAccess: vi.fn(),
  grantAccess: vi.fn(),
  revokeAccess: vi.fn(),
}));
vi.mock('./cloudApi', async (original) => ({ ...(await original<object>()), cloudApi: api }));
vi.mock('./profile', () => ({
  cachedProfile: () => undefined,
  forgetProfile: () => {},
  getProfile: async () => null,
  getAccountStats: async () => null,
  claimHandle: async () => ({}),
  updateProfile: async () => ({}),
}));

import { CloudAccountPanel } from './CloudAccountPanel';
import { AccessListDialog, accessModalController, openAccessModal } from './AccessListDialog';

const type = (placeholder: string, value: string) =>
  fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const primary = () => document.querySelector<HTMLButtonElement>('[data-cloud-primary]')!;
const card = () => document.querySelector('.kova-cloud-card')!;

beforeEach(() => {
  auth.session = null;
  vi.clearAllMocks();
  api.quota.mockResolvedValue({ used: 850, quota: 1000 });
});

describe('the sign-in card', () => {
  test('Enter clicks the enabled primary button; Shift+Enter and a disabled button do nothing', async () => {
    auth.signInPassword.mockResolvedValue({ error: 'Invalid login credentials', code: 'invalid_credentials' });
    render(<CloudAccountPanel />);
    await screen.findByText('Sign in with your email and password.');
    fireEvent.keyDown(card(), { key: 'Enter' });
    expect(auth.signInPassword).not.toHaveBeenCalled();
    type('you@example.com', ' ann@example.com ');
    type('Password', 'secret');
    fireEvent.keyDown(card(), { key: 'Enter', shiftKey: true });
    expect(auth.signInPassword).not.toHaveBeenCalled();
    fireEvent.keyDown(card(), { key: 'Enter' });
    expect(auth.signInPassword).toHaveBeenCalledWith('ann@example.com', 'secret');
    await screen.findByText('Wrong email or password.');
  });

  test('an unconfirmed e-mail sends a new code and shows the notice', async () => {
    auth.signInPassword.mockResolvedValue({ error: 'Email not confirmed', code: 'email_not_confirmed' });
    render(<CloudAccountPanel />);
    await screen.findByText('Sign in with your email and password.');
    type('you@example.com', 'ann@example.com');
    type('Password', 'secret');
    fireEvent.click(primary());
    await screen.findByText('Your email is not verified yet — we sent you a new code.');
    expect(auth.resendSignupCode).toHaveBeenCalledWith('ann@example.com');
    type('123456', ' 12 345 ');
    expect(screen.getByPlaceholderText<HTMLInputElement>('123456').value).toBe('12345');
    expect(primary().disabled).toBe(true);
    type('123456', '123456');
    expect(primary().disabled).toBe(false);
  });

  test('a password of 7 characters keeps Create account disabled; 8 enables it', async () => {
    render(<CloudAccountPanel />);
    fireEvent.click(await screen.findByText('Create account'));
    type('you@example.com', 'ann@example.com');
    type('Choose a password (8+ characters)', '1234567');
    expect(primary().disabled).toBe(true);
    type('Choose a password (8+ characters)', '12345678');
    expect(primary().disabled).toBe(false);
  });

  test('the network message shows as a quiet line', async () => {
    auth.signInPassword.mockResolvedValue({ error: "Can't reach Kova Cloud — check your internet connection." });
    render(<CloudAccountPanel />);
    await screen.findByText('Sign in with your email and password.');
    type('you@example.com', 'a@b');
    type('Password', 'x');
    fireEvent.click(primary());
    const line = await screen.findByText(/Can't reach Kova Cloud/);
    expect(line.closest('.kova-cloud-network')).not.toBeNull();
  });
});

describe('the signed-in page', () => {
  test('the storage meter reads what is left and a 401 from the quota signs out', async () => {
    auth.session = { user: { id: 'u1', email: 'ann@example.com' } };
    const { unmount } = render(<CloudAccountPanel />);
    await screen.findByText('15% left');
    unmount();
    api.quota.mockRejectedValue(new CloudError(401, 'unauthorized'));
    render(<CloudAccountPanel />);
    await waitFor(() => expect(auth.signOut).toHaveBeenCalled());
    await screen.findByText('Sign in with your email and password.');
  });
});

describe('the access list', () => {
  test('a typed handle is trimmed, loses one "@" and is lower-cased; 404 names it', async () => {
    api.listAccess.mockResolvedValue({ items: [] });
    api.grantAccess.mockRejectedValue(new CloudError(404, 'not_found'));
    render(<AccessListDialog />);
    act(() => openAccessModal('doc1', 'Notes'));
    await screen.findByText('No one yet — only you can open this document.');
    type('@handle', '@@Ann ');
    fireEvent.click(screen.getByText('Add'));
    await screen.findByText('No account with handle @@ann.');
    expect(api.grantAccess).toHaveBeenCalledWith('doc1', '@ann');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(accessModalController.get()).toBeNull();
  });

  test('opening again, for the same document as for another, starts over and reloads the list', async () => {
    api.listAccess.mockResolvedValue({ items: [{ handle: 'ann', display_name: null }] });
    render(<AccessListDialog />);
    act(() => openAccessModal('doc1', 'Notes'));
    await screen.findByText('@ann');
    type('@handle', 'bo');
    for (const [docId, title] of [
      ['doc1', 'Notes'],
      ['doc3', 'Plans'],
    ]) {
      act(() => openAccessModal(docId, title));
      await screen.findByText('@ann');
      expect(screen.getByText(title)).toBeTruthy();
      expect(screen.getByPlaceholderText<HTMLInputElement>('@handle').value).toBe('');
      expect(api.listAccess).toHaveBeenLastCalledWith(docId);
    }
    expect(api.listAccess).toHaveBeenCalledTimes(3);
    act(() => accessModalController.close());
  });

  test('a failed load says so and shows no empty-list line', async () => {
    api.listAccess.mockRejectedValue(new CloudError(401, 'not_signed_in'));
    render(<AccessListDialog />);
    act(() => openAccessModal('doc2', 'Other'));
    await screen.findByText('Sign in first (Settings → Cloud).');
    expect(screen.queryByText('No one yet — only you can open this document.')).toBeNull();
    act(() => accessModalController.close());
  });
});
