// The document validator: checks a text's Tessel fences against the protocol and reports by line.

export {
  validateTesselDocument,
  validationReport,
  scanTopLevelFences,
  parseValidatorAttrs,
  checkedFenceKinds,
} from './validator';
export type { ValidationIssue, ValidationResult } from './validator';
export {
  loadValidatorParsers,
  provideValidatorParserLoader,
  provideValidatorParsers,
  type ValidatorParsers,
} from './blockParsers';
