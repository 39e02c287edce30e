export * from './frontMatter';
export * from './books';
