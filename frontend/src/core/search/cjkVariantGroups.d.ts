// The variant table made at build time from the Unihan files (vite-plugins/cjkVariantGroups.ts).
declare module 'virtual:cjk-variant-groups' {
  const groups: string;
  export default groups;
}
