// The star map's drawing library: one three.js shared by the force graph and the page.
import * as THREE from 'three';
import ForceGraph3D from '3d-force-graph';

window.__ZEPH_VIZ_VENDOR__ = { THREE, ForceGraph3D };
