#include "cli/sample_scene.h"

#include <cmath>
#include <cstdint>

namespace pellax {

namespace {

struct Rgb {
    float r, g, b;
};

Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
Rgb operator*(Rgb a, float f) {
    return {a.r * f, a.g * f, a.b * f};
}
Rgb mix(Rgb a, Rgb b, float t) {
    return a * (1.0f - t) + b * t;
}

// The XYZ -> linear sRGB matrix the viewer converts with; the scene is designed in linear
// sRGB and stored through its inverse, so a render balanced for D65 gives the design back.
const double XYZ_TO_SRGB[3][3] = {
    {3.24071, -1.53726, -0.498571},
    {-0.969258, 1.87599, 0.0415557},
    {0.0556352, -0.203996, 1.05707},
};

struct Matrix {
    float m[3][3];
    Rgb apply(Rgb c) const {
        return {m[0][0] * c.r + m[0][1] * c.g + m[0][2] * c.b, m[1][0] * c.r + m[1][1] * c.g + m[1][2] * c.b,
                m[2][0] * c.r + m[2][1] * c.g + m[2][2] * c.b};
    }
};

Matrix srgbToXyz() {
    const double(&a)[3][3] = XYZ_TO_SRGB;
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    Matrix inv;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cofactor of a[j][i] (transposed), cyclic indices avoid explicit signs.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv.m[i][j] = static_cast<float>((a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det);
        }
    return inv;
}

// Linear sRGB of tungsten light (CIE illuminant A), scaled to a red of 1: rendering with
// the "A" white point turns this light neutral.
Rgb tungstenColour() {
    const double x = 0.44757, y = 0.40745;
    const double xyz[3] = {x / y, 1.0, (1.0 - x - y) / y};
    double rgb[3];
    for (int i = 0; i < 3; ++i)
        rgb[i] = XYZ_TO_SRGB[i][0] * xyz[0] + XYZ_TO_SRGB[i][1] * xyz[1] + XYZ_TO_SRGB[i][2] * xyz[2];
    return {1.0f, static_cast<float>(rgb[1] / rgb[0]), static_cast<float>(rgb[2] / rgb[0])};
}

// Integer hash (murmur3 finaliser) of a few coordinates: the scene's only source of noise,
// so every run with the same arguments gives the same pixels, in any thread order.
std::uint32_t hash(std::uint32_t a, std::uint32_t b, std::uint32_t salt) {
    std::uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ salt * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

float unitHash(std::uint32_t a, std::uint32_t b, std::uint32_t salt) {
    return static_cast<float>(hash(a, b, salt) >> 8) * (1.0f / 16777216.0f);
}

// Reflectances of the 24 patches of a colour chart, in linear sRGB, row by row.
const Rgb CHART[24] = {
    {0.17f, 0.08f, 0.06f}, {0.53f, 0.30f, 0.23f}, {0.12f, 0.20f, 0.34f}, {0.10f, 0.15f, 0.05f}, {0.24f, 0.22f, 0.44f},
    {0.13f, 0.52f, 0.41f}, {0.68f, 0.20f, 0.03f}, {0.07f, 0.11f, 0.40f}, {0.53f, 0.08f, 0.12f}, {0.10f, 0.04f, 0.15f},
    {0.35f, 0.50f, 0.05f}, {0.75f, 0.37f, 0.02f}, {0.02f, 0.05f, 0.29f}, {0.05f, 0.30f, 0.06f}, {0.45f, 0.03f, 0.04f},
    {0.80f, 0.58f, 0.01f}, {0.50f, 0.08f, 0.30f}, {0.00f, 0.24f, 0.37f}, {0.88f, 0.88f, 0.86f}, {0.58f, 0.59f, 0.59f},
    {0.36f, 0.36f, 0.36f}, {0.19f, 0.19f, 0.19f}, {0.09f, 0.09f, 0.09f}, {0.03f, 0.03f, 0.03f},
};

const Rgb FAIRY_COLOURS[4] = {{1.0f, 0.15f, 0.1f}, {0.2f, 1.0f, 0.25f}, {0.25f, 0.35f, 1.0f}, {1.0f, 0.8f, 0.2f}};

constexpr float HORIZON = 0.58f;  // in units of the picture height, from the top
constexpr int NUM_LAMPS = 4;
constexpr int NUM_FAIRY_LIGHTS = 12;

struct Scene {
    float aspect;  // width / height
    Rgb tungsten;
    float lamp_u[NUM_LAMPS];
    float lamp_v;
    float lamp_radius;
    float lamp_power;
    float lamp_distance;  // of the bulbs from the wall, for the fall-off of their light
    float sun_u, sun_v, sun_radius;

    // Horizontal positions are in units of the picture width (0 .. 1), vertical ones in
    // units of its height (0 .. 1); distances use the height as the unit.
    Rgb shade(float px, float v) const {
        const float u = px / aspect;
        if (v < HORIZON)
            return sky(px, v);
        Rgb colour = wall(u, v);
        for (int i = 0; i < NUM_LAMPS; ++i) {
            const float dx = (u - lamp_u[i]) * aspect;
            const float dy = v - lamp_v;
            const float d2 = dx * dx + dy * dy;
            if (d2 < lamp_radius * lamp_radius)
                return tungsten * (lamp_power * (1.0f - 0.3f * d2 / (lamp_radius * lamp_radius)));
        }
        for (int i = 0; i < NUM_FAIRY_LIGHTS; ++i) {
            const float dx = (u - (0.56f + 0.035f * static_cast<float>(i))) * aspect;
            const float dy = v - (0.605f + 0.006f * static_cast<float>(i % 3));
            if (dx * dx + dy * dy < 0.0016f * 0.0016f)
                return FAIRY_COLOURS[i % 4] * 400.0f;
        }
        return colour;
    }

    Rgb sky(float px, float v) const {
        const float t = v / HORIZON;
        const Rgb zenith = {0.012f, 0.025f, 0.11f};
        const Rgb horizon = {0.9f, 0.42f, 0.16f};
        Rgb colour = mix(zenith, horizon, std::pow(t, 2.5f));
        const float dx = px - sun_u * aspect;
        const float dy = v - sun_v;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < sun_radius) {
            const float q = d / sun_radius;
            return Rgb{1.0f, 0.78f, 0.5f} * (1500.0f * (1.0f - 0.35f * q * q));
        }
        colour = colour + Rgb{1.0f, 0.55f, 0.22f} * (0.9f * std::exp(-d / 0.05f));
        return colour;
    }

    // Light falling on the wall: the lamps (inverse square with the cosine of a bulb held
    // lamp_distance in front of the wall) plus a little blue skylight.
    Rgb irradiance(float u, float v) const {
        float e = 0.0f;
        for (int i = 0; i < NUM_LAMPS; ++i) {
            const float dx = (u - lamp_u[i]) * aspect;
            const float dy = v - lamp_v;
            const float r2 = dx * dx + dy * dy + lamp_distance * lamp_distance;
            e += lamp_distance / (r2 * std::sqrt(r2));
        }
        return tungsten * (e * 0.04f) + Rgb{0.03f, 0.045f, 0.09f};
    }

    Rgb wall(float u, float v) const {
        const Rgb light = irradiance(u, v);
        if (v > 0.95f)
            return light * Rgb{0.05f, 0.05f, 0.055f};  // pavement

        // The colour chart: 6 x 4 patches in a dark frame.
        if (u >= 0.08f && u < 0.52f && v >= 0.64f && v < 0.93f) {
            const float cu = (u - 0.08f) / 0.44f * 6.0f;
            const float cv = (v - 0.64f) / 0.29f * 4.0f;
            const int col = static_cast<int>(cu);
            const int row = static_cast<int>(cv);
            const float fu = cu - static_cast<float>(col);
            const float fv = cv - static_cast<float>(row);
            if (fu < 0.08f || fu > 0.92f || fv < 0.1f || fv > 0.9f)
                return light * Rgb{0.025f, 0.025f, 0.025f};
            return light * CHART[(row < 3 ? row : 3) * 6 + (col < 5 ? col : 5)];
        }

        // A sign of fine lines whose frequency rises to about half a cycle per output pixel
        // at its right edge: detail for the noise filters to keep or lose.
        if (u >= 0.62f && u < 0.94f && v >= 0.66f && v < 0.90f) {
            const float s = (u - 0.62f) / 0.32f;
            const float phase = 6.2831853f * (8.0f * s + 60.0f * s * s);
            const float line = 0.5f + 0.5f * std::cos(phase + 12.0f * (v - 0.66f));
            const float edge = (s < 0.02f || s > 0.98f || v < 0.665f || v > 0.895f) ? 0.0f : 1.0f;
            const float r = 0.04f + 0.8f * line * edge;
            return light * Rgb{r, r, r * 0.97f};
        }

        // Bricks with mortar joints, each brick a slightly different shade.
        const float brick_h = 0.018f;
        const float brick_w = 0.045f;
        const float row_f = (v - HORIZON) / brick_h;
        const int row = static_cast<int>(row_f);
        const float offset = (row & 1) ? 0.5f * brick_w : 0.0f;
        const float col_f = (u * aspect + offset) / brick_w;
        const int col = static_cast<int>(col_f);
        const float fu = col_f - static_cast<float>(col);
        const float fv = row_f - static_cast<float>(row);
        if (fv < 0.12f || fu < 0.05f)
            return light * Rgb{0.45f, 0.43f, 0.40f};
        const float shade =
            0.75f + 0.5f * unitHash(static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row), 7u);
        return light * (Rgb{0.36f, 0.13f, 0.075f} * shade);
    }
};

}  // namespace

Image renderSampleScene(int width, int height, int supersample_factor) {
    const int f = supersample_factor;
    const int full_w = width * f;
    const int full_h = height * f;
    Image image(full_w, full_h);

    Scene scene;
    scene.aspect = static_cast<float>(width) / static_cast<float>(height);
    scene.tungsten = tungstenColour();
    const float lamp_u[NUM_LAMPS] = {0.15f, 0.30f, 0.45f, 0.78f};
    for (int i = 0; i < NUM_LAMPS; ++i)
        scene.lamp_u[i] = lamp_u[i];
    scene.lamp_v = 0.615f;
    scene.lamp_radius = 0.004f;
    scene.lamp_power = 800.0f;
    scene.lamp_distance = 0.12f;
    scene.sun_u = 0.76f;
    scene.sun_v = 0.5f;
    scene.sun_radius = 0.006f;

    const Matrix to_xyz = srgbToXyz();
    const float inv_h = 1.0f / static_cast<float>(height);
    const float inv_f = 1.0f / static_cast<float>(f);

#pragma omp parallel for schedule(static)
    for (int y = 0; y < full_h; ++y) {
        Colour3f* out = image.row(y);
        const float v = (static_cast<float>(y) + 0.5f) * inv_f * inv_h;
        for (int x = 0; x < full_w; ++x) {
            const float px = (static_cast<float>(x) + 0.5f) * inv_f * inv_h;
            Rgb c = scene.shade(px, v);
            // Sample noise: about +-12 % per sample, and a rare firefly.
            const std::uint32_t ux = static_cast<std::uint32_t>(x);
            const std::uint32_t uy = static_cast<std::uint32_t>(y);
            c = c * (0.88f + 0.24f * unitHash(ux, uy, 1u));
            if (hash(ux, uy, 2u) % 20000u == 0u)
                c = c + Rgb{1.0f, 1.0f, 1.0f} * (20.0f + 40.0f * unitHash(ux, uy, 3u));
            const Rgb xyz = to_xyz.apply(c);
            out[x] = Colour3f(xyz.r, xyz.g, xyz.b);
        }
    }
    return image;
}

}  // namespace pellax
