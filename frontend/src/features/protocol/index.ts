// The Tessel protocol's reference text, with its sections addressable by number or title.

export { tesselSpecText, tesselSpecSections, tesselSpecSection, type TesselSpecSection } from './tesselReference';
