# Who answers for the Debian packages and where the project lives: the one
# place these are set. cmake/packaging.cmake puts them into both packages'
# control fields; the packaging tests check that the changelog's newest
# entry is signed by the same maintainer.
set(KORVANE_MAINTAINER "The korvane developers <korvane-devel@lists.example.org>")
set(KORVANE_HOMEPAGE "https://korvane.example.org/")
