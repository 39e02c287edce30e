// The readers the validator borrows from the Tessel content blocks: table,
// media, quiz, branch and graph. Each block provides its reader when it
// installs; the validator asks only these shapes.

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
