// The readers the validator borrows from the Tessel content blocks: table,
// media, quiz, branch and graph. Each block provides its reader, or a loader
// of it, when it installs; the validator asks only these shapes.

export type VariableValue = number | string;

export interface ValidatorParsers {
  table(body: string): { error: string } | { headers: string[]; columns: string[] };
  media(body: string): { error: string } | { player: true } | { notice: string };
  quiz(body: string): { error: string } | { ok: true };
  branch(body: string, info?: string): { error: string } | { dangling: string[] };
  graph(body: string): { errors: string[]; parsed: boolean };
}

const provided: Partial<ValidatorParsers> = {};

export function provideValidatorParsers(parsers: Partial<ValidatorParsers>): void {
  Object.assign(provided, parsers);
}

export function validatorParsers(): Partial<ValidatorParsers> {
  return provided;
}

type ParserLoader = () => Promise<Partial<ValidatorParsers>>;

const loaders: ParserLoader[] = [];
let loading: Promise<void> = Promise.resolve();

/** Readers that load on first use: `loadValidatorParsers` waits for them. */
export function provideValidatorParserLoader(load: ParserLoader): void {
  loaders.push(load);
}

/**
 * Loads every reader provided as a loader; call it before validating. A load that
 * fails is tried again by the next call.
 */
export function loadValidatorParsers(): Promise<void> {
  if (loaders.length === 0) return loading;
  const batch = loaders.splice(0);
  loading = loading
    .catch(() => undefined)
    .then(() => Promise.all(batch.map((load) => load())))
    .then(
      (parts) => {
        for (const part of parts) provideValidatorParsers(part);
      },
      (error: unknown) => {
        loaders.unshift(...batch);
        throw error;
      },
    );
  return loading;
}
