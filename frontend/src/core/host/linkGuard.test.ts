import { afterEach, describe, expect, it } from 'vitest';
import { confirmModalController } from './confirm';
import { cloudDocSlug, handleAppLink } from './linkGuard';
import { CLOUD_SITE_HOST } from '../seams';
import { applyCloudConfig, CLOUD_BASE, SUPABASE_URL } from './cloudConfig';

afterEach(() => {
  if (confirmModalController.get()) confirmModalController.resolve(false);
});

describe('the link guard', () => {
  it.each([
    [`https://${CLOUD_SITE_HOST}/p/my-doc_1`, 'my-doc_1'],
    [`HTTP://WWW.${CLOUD_SITE_HOST.toUpperCase()}/p/abc?x=1`, 'abc'],
    [`https://${CLOUD_SITE_HOST}/p/abc#part`, 'abc'],
    [`https://${CLOUD_SITE_HOST}/p/abc.def`, null],
    [`https://${CLOUD_SITE_HOST}/p/${'a'.repeat(65)}`, null],
    [`https://${CLOUD_SITE_HOST}.evil.example/p/abc`, null],
    ['https://example.com/p/abc', null],
  ])('%s is the cloud document %s', (href, slug) => {
    expect(cloudDocSlug(href)).toBe(slug);
  });

  it('follows the configured cloud host', () => {
    const before = { baseUrl: CLOUD_BASE, authUrl: SUPABASE_URL, anonKey: '', signingKey: '' };
    try {
      applyCloudConfig({ ...before, baseUrl: 'http://127.0.0.1:4567/' });
      expect(CLOUD_BASE).toBe('http://127.0.0.1:4567');
      expect(cloudDocSlug('http://127.0.0.1:4567/p/local')).toBe('local');
      expect(cloudDocSlug('https://cloud.kova.md/p/local')).toBeNull();
    } finally {
      applyCloudConfig(before);
    }
    expect(cloudDocSlug(`https://${CLOUD_SITE_HOST}/p/back`)).toBe('back');
  });

  it.each([
    ['https://example.com', 'This link will open in your default browser.'],
    ['mailto:a@b.c', 'This link will open in your email app.'],
    ['tel:+100', 'This link will open in your phone app.'],
  ])('%s asks "Open External Link" with its own message', (href, message) => {
    expect(handleAppLink(href)).toBe(true);
    expect(confirmModalController.get()?.options).toMatchObject({
      title: 'Open External Link',
      message,
      detail: href,
      confirmLabel: 'Open Link',
      extra: { label: 'Copy', doneLabel: 'Copied' },
    });
  });

  it.each(['ftp://x', 'javascript:alert(1)', 'relative/page.md'])('does not handle %s', (href) => {
    expect(handleAppLink(href)).toBe(false);
    expect(confirmModalController.get()).toBeNull();
  });
});
