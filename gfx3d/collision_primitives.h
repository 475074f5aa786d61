// The geometric tests under the engine's collision and picking: plain functions over float
// triples (x, y, z), no state, no allocation. Polygons are count points stored one after the
// other (3 * count floats); triangles are three points given separately, so mesh vertex records
// can be passed in place.
#pragma once

#include <cstdint>

// Where the line through p0 along p1 - p0 meets the plane n . p + d = 0; p0 when the line runs
// parallel to the plane.
void line_plane_point(float* out, const float* n, const float* p0, const float* p1, float d);

// 1 when q lies inside the polygon (angle-sum test: a point on an edge's interior counts as
// inside, a point on a vertex as outside).
uint8_t point_in_polygon(const float* q, const float* vertices, int32_t count);

// 1 when the segment crosses the plane of the polygon (from its first three points) strictly and
// the crossing lies inside it. A polygon of fewer than three points is never hit.
uint8_t segment_hits_polygon(const float* vertices, const float* p0, const float* p1,
                             int32_t count);

// 1 when the sphere cuts the plane through q with normal n, 2 when it lies wholly in front, 0
// otherwise (behind, or touching from the front); *distance := signed distance of the centre.
uint8_t sphere_plane_side(const float* centre, const float* n, const float* q, float radius,
                          float* distance);

// 1 when some edge of the closed polygon comes strictly closer than radius to the centre.
uint8_t sphere_touches_edges(const float* centre, const float* vertices, int32_t count,
                             float radius);

// 1 when the sphere cuts the triangle's plane strictly and either its centre projects inside
// the triangle or an edge comes within the radius.
uint8_t sphere_hits_triangle(const float* v0, const float* v1, const float* v2,
                             const float* centre, float radius);

// Separating-axis test of the box (centre o, half axes a1, a2, a3, any lengths) against the
// triangle; touching counts as overlapping.
uint8_t box_overlaps_triangle(const float* o, const float* a1, const float* a2, const float* a3,
                              const float* v0, const float* v1, const float* v2);

// Signed parameter along p1 - p0 at which the line through p0 and p1 meets the triangle, 0 for
// no hit (parallel, degenerate triangle, or outside it). With p1 = p0 + a unit direction it is
// the signed distance from p0.
float ray_triangle_distance(const float* v0, const float* v1, const float* v2, const float* p0,
                            const float* p1);

// 1 when the single-nappe cone (unit axis d, apex k, cosine of its half angle) meets the
// triangle: a vertex inside, an edge through it or the face across it.
uint8_t cone_hits_triangle(const float* d, const float* k, float cos_half_angle, const float* v0,
                           const float* v1, const float* v2);

// 1 when the sphere (centre, squared radius) meets the box [-hx, hx] x [-hy, hy] x [-hz, hz].
uint8_t sphere_overlaps_box(const float* centre, float radius_sq, float hx, float hy, float hz);
