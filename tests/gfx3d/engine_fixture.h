// A 3D engine object for tests: made and destroyed as start-up and shutdown do.
#pragma once

#include <new>

#include "gfx3d/engine3d.h"

class Engine3dHolder {
public:
    explicit Engine3dHolder(OpenGLVeviveve* renderer = nullptr)
        : engine_(engine3d_construct(::operator new(sizeof(Veviveve3D)), renderer)) {}
    ~Engine3dHolder() { delete engine_; }
    Engine3dHolder(const Engine3dHolder&) = delete;
    Engine3dHolder& operator=(const Engine3dHolder&) = delete;
    Veviveve3D* get() const { return engine_; }

private:
    Veviveve3D* engine_;
};
