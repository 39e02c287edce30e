import { describe, expect, it } from 'vitest';
import { appAlert, appConfirm, confirmModalController } from './confirm';

describe('the confirmation controller', () => {
  it('answers an earlier request false when a new one comes, and keeps the new one open', async () => {
    const first = appConfirm({ title: 'A', message: 'a', confirmLabel: 'OK' });
    const second = appConfirm({ title: 'B', message: 'b', confirmLabel: 'OK' });
    expect(await first).toBe(false);
    expect(confirmModalController.get()?.options.title).toBe('B');
    confirmModalController.resolve(true);
    expect(await second).toBe(true);
    expect(confirmModalController.get()).toBeNull();
  });

  it('an alert is a request with only OK, and settles when answered', async () => {
    const heard: unknown[] = [];
    const stop = confirmModalController.subscribe(() => heard.push(confirmModalController.get()?.options ?? null));
    const alert = appAlert('Kova MD', 'message', 'detail');
    expect(confirmModalController.get()?.options).toEqual({
      title: 'Kova MD',
      message: 'message',
      detail: 'detail',
      confirmLabel: 'OK',
      alert: true,
    });
    confirmModalController.resolve(false);
    await expect(alert).resolves.toBeUndefined();
    expect(heard).toHaveLength(2);
    stop();
  });
});
