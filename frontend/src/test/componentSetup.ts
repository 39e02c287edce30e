// The set-up of every component test: the page's own DOM is reset and the
// stores are back at their first state after each test, so tests never see
// each other's tabs or rendered nodes.

import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { useAppStore } from '../core/store/appStore';

const initialState = useAppStore.getState();

afterEach(() => {
  cleanup();
  useAppStore.setState(initialState, true);
});
