// The set-up of every component test: the page's own DOM is reset and the
// stores are back at their first state after each test, so tests never see
// each other's tabs or rendered nodes. Waits for what a component shows (`findBy…`, `waitFor`)
// are as patient as the other waits of the tests.

import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { useAppStore } from '../core/store/appStore';
import { PATIENT_WAIT_MS } from './patientWaits';

configure({ asyncUtilTimeout: PATIENT_WAIT_MS });

const initialState = useAppStore.getState();

afterEach(() => {
  cleanup();
  useAppStore.setState(initialState, true);
});
