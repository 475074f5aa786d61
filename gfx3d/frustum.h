// The view frustum of the 3D engine: six world-space planes from the projection and the view,
// and the sphere test that mesh drawing culls with.
#pragma once

#include <cstdint>

#include "gfx3d/engine3d.h"

// Planes right, left, bottom, top, far, near of projection x view, each with a unit normal
// pointing inwards: a point p is inside when a.px + b.py + c.pz + d >= 0.
void frustum_planes_from(const float projection[16], const float view[16], float planes[6][4]);
void engine3d_update_frustum(Veviveve3D* engine);

// 1 unless the sphere lies wholly outside one plane (a point is a sphere of radius 0).
uint8_t frustum_planes_sphere(const float planes[6][4], float x, float y, float z, float radius);
uint8_t engine3d_sphere_in_frustum(Veviveve3D* engine, float x, float y, float z, float radius);
