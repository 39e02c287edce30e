// The command line of the window benches: `--name value` options and `--name` flags, taken out
// of the arguments as they are asked for, so that what is left (`rest`) is the builds to run.
//
//   const args = benchArgs();
//   const pairs = args.number('--pairs', 5);
//   const binaries = args.rest; // read it once every option and flag is taken

/** The options, flags and remaining arguments of `argv` (the process's own by default). */
export function benchArgs(argv = process.argv.slice(2)) {
  const rest = [...argv];
  /** The value after `name` (a string), or `fallback` when it is not given. */
  const option = (name, fallback) => {
    const at = rest.indexOf(name);
    if (at < 0) return fallback;
    const [, value] = rest.splice(at, 2);
    return value;
  };
  return {
    option,
    /** The value after `name` as a number (NaN when it is not one), or `fallback`. */
    number: (name, fallback) => Number(option(name, fallback)),
    /** Whether `name` is given. */
    flag: (name) => {
      const at = rest.indexOf(name);
      if (at < 0) return false;
      rest.splice(at, 1);
      return true;
    },
    rest,
  };
}
