#pragma once

#include <cmath>
#include <functional>
#include <numbers>

namespace brisel {

// An immutable pair of coordinates; every operation makes a new point.
struct Point {
  double x = 0;
  double y = 0;

  friend constexpr Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
  friend constexpr Point operator/(Point a, double s) { return {a.x / s, a.y / s}; }
  friend constexpr bool operator==(Point a, Point b) { return a.x == b.x && a.y == b.y; }

  double length() const { return std::sqrt(x * x + y * y); }
  constexpr double dot(Point q) const { return x * q.x + y * q.y; }
  // No guard for length 0: the result is then not finite.
  Point direction() const { return *this / length(); }
  constexpr Point rotate90() const { return {-y, x}; }
  constexpr Point interpolate(Point q, double t) const { return {x * (1 - t) + q.x * t, y * (1 - t) + q.y * t}; }
  Point rotated(double degrees, Point pivot) const {
    const double r = degrees * std::numbers::pi / 180.0;
    const Point d = *this - pivot;
    return Point{d.x * std::cos(r) - d.y * std::sin(r), d.x * std::sin(r) + d.y * std::cos(r)} + pivot;
  }

  static Point unitVector(double a, double b) { return Point{a, b} / std::sqrt(a * a + b * b); }
  static Point atAngle(double radians) { return {std::cos(radians), std::sin(radians)}; }
};

// Maps a point to a new point (rotation, normalisation).
using PointTransform = std::function<Point(double x, double y)>;

inline Point transformed(Point p, const PointTransform& f) { return f(p.x, p.y); }

}  // namespace brisel
