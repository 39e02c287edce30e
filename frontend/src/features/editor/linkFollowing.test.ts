// @vitest-environment jsdom
import { beforeEach, describe, expect, test, vi } from 'vitest';

const alerts = vi.hoisted(() => [] as unknown[][]);
vi.mock('../../core/host/confirm', () => ({
  appAlert: async (...args: unknown[]) => void alerts.push(args),
}));

import { handleDocLinkClick } from './linkFollowing';

function click(html: string): MouseEvent {
  const body = document.createElement('div');
  body.innerHTML = html;
  document.body.replaceChildren(body);
  const event = new MouseEvent('click', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'target', { value: body.querySelector('a') });
  handleDocLinkClick(event, body);
  return event;
}

describe('links the program does not follow', () => {
  beforeEach(() => void alerts.splice(0));

  test.each([
    ['<a data-refused-href="ftp://host/file">f</a>', 'ftp://host/file'],
    ['<a data-refused-href="sms:123">s</a>', 'sms:123'],
    ['<a href="gopher://host/x">g</a>', 'gopher://host/x'],
  ])('%s says so', async (html, target) => {
    const event = click(html);
    await vi.waitFor(() => expect(alerts).toHaveLength(1));
    expect(alerts[0]).toEqual(['Link Not Supported', "Kova MD can't open this kind of link:", target]);
    expect(event.defaultPrevented).toBe(true);
  });

  test('a link without any address is left alone', () => {
    const event = click('<a>plain</a>');
    expect(event.defaultPrevented).toBe(false);
    expect(alerts).toHaveLength(0);
  });
});
