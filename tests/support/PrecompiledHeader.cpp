// The translation unit that the tests' shared precompiled header is built for; it holds no code of its own.
