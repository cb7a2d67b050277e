// The one source of the targets that compile the tests' precompiled Qt headers; it has nothing of its own.
