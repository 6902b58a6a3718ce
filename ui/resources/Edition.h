#pragma once

/** The edition codes of the program: which instrument a build recognises. The toolkit's colours and help
    texts depend on it as much as the application does, so it is defined here, below both. */
enum Edition
{
    guitarEdition = 10,
    bassEdition = 20,
    violinEdition = 30,
    allEditions = 100
};
