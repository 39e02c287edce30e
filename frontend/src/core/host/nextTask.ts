// Work put off to a task of its own, after the tasks already waiting. A message is used, not a
// timer: the web view runs waiting messages first, and while a long document renders in slices
// a timer waited behind every one of them, for seconds.
//
// For the same reason, work that goes on in steps chained through messages (a rendering's
// slices, the answers of its workers) holds off every timer, and the next frame, for as long as
// the chain lasts: 60-75 ms at a time while a long document rendered. Such work calls
// `timerTurn` before each step; once the page has gone `TURN_MS` without a timer's turn, the
// step waits for one. Work that runs from a timer tells so with `hadTimerTurn`. A hidden page
// draws no frames, and the web view holds its timers back to about one a second: there the
// steps go on at once.

const TURN_MS = 24;
let lastTimerTurn = -Infinity;

/** Runs `run` in a task of its own after those already waiting; the function returned cancels it. */
export function inNextTask(run: () => void): () => void {
  const channel = new MessageChannel();
  let wanted = true;
  channel.port1.onmessage = () => {
    channel.port1.close();
    if (wanted) run();
  };
  channel.port2.postMessage(0);
  return () => {
    wanted = false;
    channel.port1.close();
  };
}

/** Resolves in a task of its own, after those already waiting. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => void inNextTask(resolve));
}

/** Notes that the timers waiting before this moment have had their turn: called by work that a timer runs. */
export function hadTimerTurn(): void {
  lastTimerTurn = performance.now();
}

/** Resolves at once, or after the timers waiting (and the next frame) when they have waited `TURN_MS` or more. */
export async function timerTurn(): Promise<void> {
  if (performance.now() - lastTimerTurn < TURN_MS) return;
  if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return;
  await new Promise((resolve) => setTimeout(resolve, 0));
  hadTimerTurn();
}
