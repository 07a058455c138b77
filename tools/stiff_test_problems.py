"""The stiff test problems of the LSODA reference generators (right-hand sides f(y, t) in the
form scipy's odeint takes): ROBER, HIRES, VDPOL (mu = 1e-6) and OREGO, as the stiff test set
defines them."""


def rober(y, t):
    return [-0.04 * y[0] + 1e4 * y[1] * y[2],
            0.04 * y[0] - 1e4 * y[1] * y[2] - 3e7 * y[1] ** 2,
            3e7 * y[1] ** 2]


def hires(y, t):
    f7 = 280.0 * y[5] * y[7] - 1.81 * y[6]
    return [-1.71 * y[0] + 0.43 * y[1] + 8.32 * y[2] + 0.0007,
            1.71 * y[0] - 8.75 * y[1],
            -10.03 * y[2] + 0.43 * y[3] + 0.035 * y[4],
            8.32 * y[1] + 1.71 * y[2] - 1.12 * y[3],
            -1.745 * y[4] + 0.43 * y[5] + 0.43 * y[6],
            -280.0 * y[5] * y[7] + 0.69 * y[3] + 1.71 * y[4] - 0.43 * y[5] + 0.69 * y[6],
            f7,
            -f7]


def vdpol(y, t):
    return [y[1], ((1 - y[0] ** 2) * y[1] - y[0]) / 1e-6]


def orego(y, t):
    return [77.27 * (y[1] + y[0] * (1 - 8.375e-6 * y[0] - y[1])),
            (y[2] - (1 + y[0]) * y[1]) / 77.27,
            0.161 * (y[0] - y[2])]


# name, function, y0, end time, relative error type (else mixed), reference values at the end
PROBLEMS = [
    ("ROBER", rober, [1.0, 0.0, 0.0], 1e11, True,
     [0.2083340149701255e-7, 0.8333360770334713e-13, 0.9999999791665050]),
    ("HIRES", hires, [1.0, 0, 0, 0, 0, 0, 0, 0.0057], 321.8122, True,
     [0.7371312573325668e-3, 0.1442485726316185e-3, 0.5888729740967575e-4, 0.1175651343283149e-2,
      0.2386356198831331e-2, 0.6238968252742796e-2, 0.2849998395185769e-2, 0.2850001604814231e-2]),
    ("VDPOL", vdpol, [2.0, 0.0], 2.0, False, [0.1706167732170483e1, -0.8928097010247975]),
    ("OREGO", orego, [1.0, 2.0, 3.0], 360.0, False,
     [0.1000814870318523e1, 0.1228178521549917e4, 0.1320554942846706e3]),
]
