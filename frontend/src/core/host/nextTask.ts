// Work put off to a task of its own, after the tasks already waiting. A message is used, not a
// timer: the web view runs waiting messages first, and while a long document renders in slices
// a timer waited behind every one of them, for seconds.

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
