// The front end's command types against the back end's command table: the
// build writes the table as JSON (build/generated/command_contract.json), and
// every command, argument key, argument type and optionality must agree.

import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

interface ContractArg {
  key: string;
  type: string;
  optional: boolean;
}
interface ContractCommand {
  name: string;
  kind: string;
  args: ContractArg[];
}

const contractPath = resolve(
  process.env.KOVA_COMMAND_CONTRACT ?? resolve(__dirname, '../../../../build/generated/command_contract.json'),
);
// The test command always builds first and names the file; a plain `vitest` run before any build skips.
const haveContract = existsSync(contractPath) || process.env.KOVA_COMMAND_CONTRACT !== undefined;

/** The TypeScript spelling of each argument type of the table (null is added for optional ones). */
const TS_TYPE: Record<string, string> = {
  text: 'string',
  path: 'string',
  boolean: 'boolean',
  u64: 'number',
  u16: 'number',
  number: 'number',
  text_list: 'string[]',
  path_list: 'string[]',
  u16_list: 'number[]',
  text_map: 'Record<string, string>',
  any: 'unknown',
};

/** Command name -> argument key -> TypeScript type text, read from `BackendCommands`. */
function frontEndCommands(): Map<string, Map<string, string>> {
  const file = resolve(__dirname, 'commandTypes.ts');
  const source = ts.createSourceFile(file, readFileSync(file, 'utf8'), ts.ScriptTarget.Latest, true);
  const commands = new Map<string, Map<string, string>>();
  source.forEachChild((node) => {
    if (!ts.isInterfaceDeclaration(node) || node.name.text !== 'BackendCommands') return;
    for (const member of node.members) {
      if (!ts.isPropertySignature(member) || !member.type || !ts.isTypeReferenceNode(member.type)) continue;
      const argsNode = member.type.typeArguments?.[0];
      const args = new Map<string, string>();
      if (argsNode && ts.isTypeLiteralNode(argsNode)) {
        for (const arg of argsNode.members) {
          if (ts.isPropertySignature(arg) && arg.type) {
            args.set(arg.name.getText(source), arg.type.getText(source).replace(/\s+/g, ' '));
          }
        }
      }
      commands.set(member.name.getText(source), args);
    }
  });
  return commands;
}

describe.skipIf(!haveContract)('the command contract', () => {
  const table: ContractCommand[] = haveContract ? JSON.parse(readFileSync(contractPath, 'utf8')) : [];
  const front = frontEndCommands();

  it('names the same commands on both sides', () => {
    expect([...front.keys()].sort()).toEqual(table.map((c) => c.name).sort());
  });

  it('gives every command the same argument keys, types and optionality', () => {
    const mismatches: string[] = [];
    for (const command of table) {
      const args = front.get(command.name) ?? new Map<string, string>();
      const keys = command.args.map((a) => a.key);
      if ([...args.keys()].join(',') !== keys.join(',')) {
        mismatches.push(`${command.name}: keys ${[...args.keys()].join(',')} ≠ ${keys.join(',')}`);
        continue;
      }
      for (const arg of command.args) {
        const base = TS_TYPE[arg.type];
        // `unknown` already admits null.
        const expected = arg.optional && base !== 'unknown' ? `${base} | null` : base;
        if (args.get(arg.key) !== expected) {
          mismatches.push(`${command.name}.${arg.key}: ${args.get(arg.key)} ≠ ${expected}`);
        }
      }
    }
    expect(mismatches).toEqual([]);
  });
});
